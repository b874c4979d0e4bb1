// Mounts the whole document session against the stand-in host (stand-in-host.ts).
import { createRoot } from 'react-dom/client';
import { Session } from '../session/Session';
import '../styles/app.css';

createRoot(document.getElementById('root')!).render(<Session />);
