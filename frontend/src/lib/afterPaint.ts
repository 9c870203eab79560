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
  let frame = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const cancel = () => {
    cancelAnimationFrame(frame);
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
  frame = requestAnimationFrame(() => {
    timer = setTimeout(apply, 0);
  });
  document.addEventListener("visibilitychange", onHidden);
  return cancel;
}
