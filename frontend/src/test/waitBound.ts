// How long a test waits for what the page or a store shows before it gives up. A menu, a request
// on loopback and a toast take about a second here on an idle machine and ten times as long beside
// another full test run, so the bound leaves room for that and more; a wait that is met ends at once.
export const WAIT_BOUND_MS = 30_000;
