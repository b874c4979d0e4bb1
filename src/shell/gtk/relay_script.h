#pragma once
// Injected into the top frame only, in a script world of its own: the page cannot reach the
// host's message handler directly, and embedded frames (which cannot touch the top document)
// cannot reach it at all. Requests and answers travel as JSON text in DOM events (the one
// form both script worlds can read), the answer's value inside them; a failed call answers
// the host's failure: its kind, code (errno, or 0) and detail.
namespace tessel {

inline constexpr const char* kScriptWorld = "tessel-host";
inline constexpr const char* kMessageHandler = "tessel";

inline constexpr const char* kRelayScript = R"JS((() => {
  const handler = window.webkit.messageHandlers.tessel;
  const answer = (message) =>
    document.dispatchEvent(new CustomEvent('tessel-reply', { detail: JSON.stringify(message) }));
  document.addEventListener('tessel-call', (event) => {
    let request;
    try {
      request = JSON.parse(String(event.detail));
    } catch {
      return;
    }
    if (!request || typeof request.cmd !== 'string') return;
    const id = request.id;
    handler.postMessage(JSON.stringify({ cmd: request.cmd, args: request.args ?? {} })).then(
      (value) => answer({ id, ok: true, value: value === undefined ? null : value }),
      (error) => {
        // The host's failure is {"kind", "code", "detail", "backup"?} as JSON; the code is errno, or 0.
        const text = String(error && error.message !== undefined ? error.message : error);
        let failure;
        try {
          failure = JSON.parse(text);
        } catch {}
        if (failure && typeof failure.kind === 'string')
          answer({ id, ok: false, error: { ...failure, code: Number(failure.code) || 0 } });
        else answer({ id, ok: false, error: { kind: 'internal', code: 0, detail: text } });
      },
    );
  });
})();)JS";

}  // namespace tessel
