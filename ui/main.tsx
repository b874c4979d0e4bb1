import { createRoot } from 'react-dom/client';
import { Editor } from './editor/Editor';
import './styles/app.css';

function App() {
  return (
    <main className="app">
      <Editor initialContent="<p></p>" />
    </main>
  );
}

createRoot(document.getElementById('root')!).render(<App />);
