// The window's one toast: a short message, replaced by the next, gone after a few seconds.
import { useCallback, useEffect, useRef, useState } from 'react';

export type ToastType = 'info' | 'success' | 'error';
export type ShowToast = (message: string, type?: ToastType, detail?: string | null, shownMs?: number) => void;

interface Toast {
  message: string;
  type: ToastType;
  /** A second line, e.g. why a save failed. */
  detail?: string | null;
  /** Each toast gets its own element, so a replacement enters afresh. */
  serial: number;
}

export const TOAST_MS = 3000;
/** For a second line that must be read, such as keys that could not be typed again. */
export const TOAST_TO_READ_MS = 8000;

export function useToast(): { toast: Toast | null; showToast: ShowToast } {
  const [toast, setToast] = useState<Toast | null>(null);
  const timerRef = useRef<ReturnType<typeof setTimeout> | null>(null);
  const serialRef = useRef(0);

  const showToast = useCallback<ShowToast>((message, type = 'info', detail, shownMs = TOAST_MS) => {
    if (timerRef.current !== null) clearTimeout(timerRef.current);
    serialRef.current += 1;
    setToast({ message, type, detail, serial: serialRef.current });
    timerRef.current = setTimeout(() => {
      timerRef.current = null;
      setToast(null);
    }, shownMs);
  }, []);

  useEffect(
    () => () => {
      if (timerRef.current !== null) clearTimeout(timerRef.current);
    },
    [],
  );
  return { toast, showToast };
}

export function ToastView({ toast }: { toast: Toast | null }) {
  if (!toast) return null;
  return (
    <div key={`toast-${toast.serial}`} className={`notification notification--${toast.type}`}>
      {toast.message}
      {toast.detail && <div className="notification__detail">{toast.detail}</div>}
    </div>
  );
}
