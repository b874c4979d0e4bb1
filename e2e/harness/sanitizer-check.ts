// Fails the test whose run of the app ended with a sanitizer's report (the sanitized build prints
// them to standard error), and the file for a process still running when its tests are done.
import { afterAll, afterEach } from 'vitest';
import { sanitizerReports } from './app';

function fail(reports: string[]): void {
  if (reports.length) throw new Error(`the sanitizers found faults:\n${reports.join('\n')}`);
}

afterEach(async () => fail(await sanitizerReports()), 60_000);
afterAll(async () => fail(await sanitizerReports({ all: true })), 60_000);
