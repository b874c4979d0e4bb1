// Polling for a condition, shared by the e2e tests and the bench.
//
// The probe answers "not yet" with undefined, null or false: a page value read through the
// inspector comes back as null when the page has not set it. Any other answer, 0 and '' among
// them, ends the wait and is returned. A probe that throws is asked again; its last error is
// quoted if the time runs out.
export async function waitFor(probe, what, timeoutMs = 20_000, everyMs = 50) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  for (;;) {
    try {
      const value = await probe();
      if (value !== undefined && value !== null && value !== false) return value;
    } catch (error) {
      lastError = error;
    }
    if (Date.now() > deadline) {
      const why = lastError === undefined ? '' : `: ${lastError instanceof Error ? lastError.message : String(lastError)}`;
      throw new Error(`timed out waiting for ${what}${why}`);
    }
    await new Promise((resolve) => setTimeout(resolve, everyMs));
  }
}
