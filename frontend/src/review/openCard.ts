// Which mark's card is open in a text: one at a time over the whole text. Each paragraph listens
// for itself, so opening a card re-renders the paragraph it leaves and the one it opens in, not
// the text around them.
import { useSyncExternalStore } from "react";

export interface OpenCard {
  id: string;
  /** The paragraph whose mark was clicked (a mark over several paragraphs is in each). */
  paragraph: number;
  /** The mark the card stands over. */
  anchor: HTMLElement;
}

export interface OpenCards {
  current: () => OpenCard | null;
  open: (card: OpenCard | null) => void;
  /** Closes the card of `id`, when it is the open one. */
  close: (id: string) => void;
  subscribe: (listener: () => void) => () => void;
}

export function openCards(): OpenCards {
  let card: OpenCard | null = null;
  const listeners = new Set<() => void>();
  const open = (next: OpenCard | null) => {
    if (next === card) return;
    card = next;
    for (const listener of listeners) listener();
  };
  return {
    current: () => card,
    open,
    close: (id) => {
      if (card?.id === id) open(null);
    },
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

/** The open card when it stands over a mark of `paragraph`, else null. */
export function useOpenCardIn(cards: OpenCards, paragraph: number): OpenCard | null {
  return useSyncExternalStore(cards.subscribe, () => {
    const card = cards.current();
    return card?.paragraph === paragraph ? card : null;
  });
}
