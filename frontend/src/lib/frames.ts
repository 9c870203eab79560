// Work timed by the page's frames. A hidden page paints none: each helper says what stands in.

/**
 * Runs `run` within the next frame, before its style, layout and paint, so that frame shows what
 * `run` changes. Where no frame comes (a hidden page, a stalled one) it runs after `stallMs`
 * instead, where given; without it the run waits for the frame however long that takes. The
 * returned function cancels a run that has not happened yet.
 */
export function inNextFrame(run: () => void, stallMs?: number): () => void {
  let frame = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const cancel = () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
  const apply = () => {
    cancel();
    run();
  };
  frame = requestAnimationFrame(apply);
  if (stallMs !== undefined) timer = setTimeout(apply, stallMs);
  return cancel;
}

// Work that must not share the frame that shows a change: it runs once that frame has been
// painted, so the change reaches the screen at the cost of its own rendering alone.

const hidden = () => document.visibilityState === "hidden";

/**
 * Runs `run` in the task after the next frame has been painted (a frame callback runs before the
 * frame's style, layout and paint; a task it queues runs once they are done). A hidden page gets
 * no frames, so there it runs in the next task, also when the page is hidden while it waits. A
 * late frame is waited for: a busy machine is when sharing the frame costs most. The returned
 * function cancels a run that has not happened yet.
 */
export function afterPaint(run: () => void): () => void {
  let cancelFrame = () => {};
  let timer: ReturnType<typeof setTimeout> | undefined;
  const cancel = () => {
    cancelFrame();
    clearTimeout(timer);
    document.removeEventListener("visibilitychange", onHidden);
  };
  const apply = () => {
    cancel();
    run();
  };
  const onHidden = () => {
    if (hidden()) apply();
  };
  if (hidden()) {
    timer = setTimeout(apply, 0);
    return cancel;
  }
  cancelFrame = inNextFrame(() => {
    timer = setTimeout(apply, 0);
  });
  document.addEventListener("visibilitychange", onHidden);
  return cancel;
}
