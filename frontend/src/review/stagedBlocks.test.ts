import { renderHook, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { stageBlocks, useStagedBlocks } from "./stagedBlocks";

interface TestBlock {
  paragraphs: string;
  version: number;
}

// Ten blocks drawn before, each at version 0; the run draws blocks 2 to 8, the view shows 4 and 5.
const paragraphs = Array.from({ length: 10 }, (_, index) => `paragraphs ${index}`);
const shown: TestBlock[] = paragraphs.map((text) => ({ paragraphs: text, version: 0 }));
const run = { first: 2, last: 8 };
const inView = (block: number) => block === 4 || block === 5;

/** The blocks after a change to `changed` (a new version of the same paragraphs). */
function changedAt(changed: readonly number[]): TestBlock[] {
  return shown.map((block, index) => (changed.includes(index) ? { ...block, version: 1 } : block));
}

describe("stageBlocks", () => {
  it.each([
    ["a change in the view alone", [4, 5], [4, 5], false],
    ["a change outside the drawn run", [0, 9], [0, 9], false],
    ["a change within the margin's budget", [2, 8], [2, 8], false],
    // The view first, then the margin's first two in order; the rest wait for the next frames.
    ["a change to every block", [0, 1, 2, 3, 4, 5, 6, 7, 8, 9], [0, 1, 2, 3, 4, 5, 9], true],
    ["a change to the margin beyond its budget", [2, 3, 6, 7], [2, 3], true],
  ])("%s", (_, changed, takenNow, behind) => {
    const blocks = changedAt(changed);
    const staged = stageBlocks(shown, blocks, run, inView);
    expect(staged.behind).toBe(behind);
    const taken = staged.staged.flatMap((block, index) => (block.version === 1 ? [index] : []));
    expect(taken).toEqual(takenNow);
    // What is not taken now is what was drawn before.
    staged.staged.forEach((block, index) => expect(block).toBe(taken.includes(index) ? blocks[index] : shown[index]));
  });

  it("does not ask the view when the changed blocks fit the margin's budget", () => {
    const asked: number[] = [];
    const blocks = changedAt([5, 8]);
    const staged = stageBlocks(shown, blocks, run, (block) => {
      asked.push(block);
      return inView(block);
    });
    expect(staged).toEqual({ staged: blocks, behind: false });
    expect(asked).toEqual([]);
  });

  it("takes a text of other paragraphs, or a first drawing, whole", () => {
    const otherText = shown.map((block) => ({ paragraphs: `${block.paragraphs} anew`, version: 1 }));
    expect(stageBlocks(shown, otherText, run, inView)).toEqual({ staged: otherText, behind: false });
    expect(stageBlocks(null, otherText, run, inView)).toEqual({ staged: otherText, behind: false });
    const fewer = otherText.slice(0, 5);
    expect(stageBlocks(shown, fewer, { first: 0, last: 4 }, () => false)).toEqual({ staged: fewer, behind: false });
  });

  it("catches up a frame at a time until the drawn text is the current one", () => {
    const blocks = changedAt([2, 3, 4, 5, 6, 7, 8]);
    let drawn: readonly TestBlock[] = shown;
    const frames: number[][] = [];
    for (let frame = 0; frame < 5; frame += 1) {
      const { staged, behind } = stageBlocks(drawn, blocks, run, inView);
      frames.push(staged.flatMap((block, index) => (block.version === 1 && drawn[index]!.version === 0 ? [index] : [])));
      drawn = staged;
      if (!behind) break;
    }
    expect(frames).toEqual([[2, 3, 4, 5], [6, 7], [8]]);
    expect(drawn).toEqual(blocks);
  });
});

describe("useStagedBlocks", () => {
  it("draws the held-back blocks in the frames that follow, with nothing else rendering", async () => {
    const { result, rerender } = renderHook(({ blocks }) => useStagedBlocks(blocks, run, inView), { initialProps: { blocks: shown } });
    const blocks = changedAt([0, 1, 2, 3, 4, 5, 6, 7, 8, 9]);
    rerender({ blocks });
    expect(result.current.filter((block, index) => block !== blocks[index])).toHaveLength(3);
    await waitFor(() => expect(result.current).toBe(blocks));
  });
});
