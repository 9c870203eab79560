// Placeholder until find in document lands.
import type { SearchMatch } from "./AnnotatedText";

export interface SearchBarProps {
  query: string;
  onQueryChange: (query: string) => void;
  caseSensitive: boolean;
  onToggleCase: () => void;
  wholeWord: boolean;
  onToggleWholeWord: () => void;
  matchCount: number;
  currentIndex: number;
  onNext: () => void;
  onPrev: () => void;
  onClose: () => void;
  disabledReason?: string | null;
}

export function findMatches(_text: string, _query: string, _caseSensitive: boolean, _wholeWord: boolean): SearchMatch[] {
  return [];
}

export function SearchBar(_props: SearchBarProps) {
  return null;
}
