import { createRoot } from 'react-dom/client';
import { inputOrder } from './session/input-order';
import { Session } from './session/Session';
import './styles/app.css';

// Counting keys from the first one the page is handed.
inputOrder();

createRoot(document.getElementById('root')!).render(<Session />);
