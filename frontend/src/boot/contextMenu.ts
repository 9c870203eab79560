// Inside the shell the page should not feel like a web page: no browser context menu, except
// where text is edited and the edit menu helps.
const EDITABLE = 'input, textarea, select, [contenteditable]:not([contenteditable="false"])';

export function allowsNativeContextMenu(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest(EDITABLE) !== null;
}

export function installContextMenuSuppression(): void {
  document.addEventListener("contextmenu", (event) => {
    if (!allowsNativeContextMenu(event.target)) event.preventDefault();
  });
}
