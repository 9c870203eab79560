/** What the document's header and bars can set off; the viewer makes them, its layouts call them. */
export interface DocumentActions {
  detect: () => void;
  cancel: () => void;
  copy: () => void;
  startNew: () => void;
  anonymize: () => void;
}
