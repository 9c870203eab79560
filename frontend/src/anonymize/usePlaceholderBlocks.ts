import { useCallback, useMemo, useRef, useState } from "react";
import { BLOCK_CHARS, lineBlocks } from "@/lib/textBlocks";
import { piecesText, useSelectionEnds, useWindowedText } from "@/lib/windowedText";
import { PLACEHOLDER_PATTERN } from "./placeholders";

// Few enough lines that a block draws quickly, enough that a long text has few blocks to place.
const LINES_PER_BLOCK = 40;
/** The attribute by which a drawn block names its place in the list. */
export const BLOCK_INDEX_ATTRIBUTE = "data-index";

/**
 * A scrolling text with placeholders, cut into blocks that never split one, with what a view that
 * draws only the blocks near it needs to select and copy as text: the box to scroll, the blocks,
 * and the blocks a selection's ends hold drawn.
 */
export function usePlaceholderBlocks(text: string) {
  const scroller = useRef<HTMLDivElement | null>(null);
  const [element, setElement] = useState<HTMLDivElement | null>(null);
  const setScroller = useCallback((node: HTMLDivElement | null) => {
    scroller.current = node;
    setElement(node);
  }, []);
  const blocks = useMemo(() => lineBlocks(text, LINES_PER_BLOCK, BLOCK_CHARS, { whole: PLACEHOLDER_PATTERN }), [text]);
  useWindowedText(element, BLOCK_INDEX_ATTRIBUTE, () => piecesText(text, blocks));
  const held = useSelectionEnds(element, BLOCK_INDEX_ATTRIBUTE);
  return { scroller, setScroller, blocks, held };
}
