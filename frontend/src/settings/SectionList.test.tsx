import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SectionList } from "./SectionList";

/** Animation frames run only when the test says so: a frame is the page's chance to paint. */
function manualFrames() {
  const waiting = new Map<number, FrameRequestCallback>();
  let nextId = 1;
  vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => {
    waiting.set(nextId, callback);
    return nextId++;
  });
  vi.stubGlobal("cancelAnimationFrame", (id: number) => waiting.delete(id));
  return {
    pending: () => waiting.size,
    /** One frame, then the tasks that follow it. */
    paint: () =>
      act(() => {
        const callbacks = [...waiting.values()];
        waiting.clear();
        for (const callback of callbacks) callback(performance.now());
        vi.runAllTimers();
      }),
  };
}

const shown = () => screen.queryAllByRole("heading").map((heading) => heading.textContent);

function Sections({ names }: { names: string[] }) {
  return (
    <SectionList>
      {names.map((name) => (
        <h3 key={name}>{name}</h3>
      ))}
    </SectionList>
  );
}

describe("a settings group's sections", () => {
  let frames: ReturnType<typeof manualFrames>;
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    frames = manualFrames();
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it("come one per painted frame, in order, and never two between frames however many tasks run", () => {
    render(<Sections names={["Profiles", "Language", "Rules"]} />);
    expect(shown()).toEqual(["Profiles"]);
    for (const expected of [["Profiles", "Language"], ["Profiles", "Language", "Rules"]]) {
      act(() => vi.runAllTimers());
      expect(shown()).toEqual(expected.slice(0, -1));
      frames.paint();
      expect(shown()).toEqual(expected);
    }
    expect(frames.pending()).toBe(0);
    // A separator between each two sections, none before the first.
    expect(document.querySelectorAll("hr")).toHaveLength(2);
  });

  it("stop asking for frames when the group is left before its last section", () => {
    const { unmount } = render(<Sections names={["Profiles", "Language", "Rules"]} />);
    expect(frames.pending()).toBe(1);
    unmount();
    expect(frames.pending()).toBe(0);
  });
});
