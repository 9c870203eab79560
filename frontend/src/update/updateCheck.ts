// Hook point of the update notices: the root component starts the check each time the backend
// becomes ready. The notices are not built yet, so the check asks nothing.

export function runUpdateCheck(): void {}
