import { createRoot } from 'react-dom/client';
import { Session } from './session/Session';
import './styles/app.css';

createRoot(document.getElementById('root')!).render(<Session />);
