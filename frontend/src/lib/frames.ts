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

/** Whether the page paints frames: it has them at all and is not hidden. */
export function framesShown(): boolean {
  return typeof requestAnimationFrame === "function" && document.visibilityState !== "hidden";
}

// Long work done in turns with the page: frames and input get through between its slices.

// A frame that has not come within this long is taken to have stalled.
const STALLED_FRAME_MS = 100;

// When the work last went on after a frame it had waited for.
let resumedAfterFrame = 0;
let frameAsked: Promise<void> | null = null;

/**
 * Resolves within the next frame (before its rendering), or after a timer where frames stall (a
 * busy or covered window), so nothing waits on a frame forever. One request serves every waiter.
 */
function nextFrame(): Promise<void> {
  frameAsked ??= new Promise((resolve) => {
    inNextFrame(() => {
      frameAsked = null;
      resolve();
    }, STALLED_FRAME_MS);
  });
  return frameAsked;
}

/** Resolves in the task after the next frame has been painted; at once where no frame will come. */
export function afterNextPaint(): Promise<void> {
  return framesShown() ? nextFrame().then(messageTurn) : Promise.resolve();
}

// The real window's engine paints a frame only once no task is waiting: work that gave the page
// its turn through messages alone, slice after slice, held every frame back until it was done (a
// second and more while a megabyte's stream was read), where Chromium paints in between. So once
// the work has gone on for this long since its last frame, a turn waits for the next one; counted
// from when the work went on again, so that a slow frame still leaves the work its share.
const FRAME_DUE_MS = 32;

/** Lets input, other tasks and, once one is due, a frame through before the work goes on. */
export async function yieldToPage(): Promise<void> {
  if (framesShown()) {
    const frame = nextFrame();
    if (performance.now() - resumedAfterFrame > FRAME_DUE_MS) {
      await frame.then(messageTurn);
      resumedAfterFrame = performance.now();
      return;
    }
  }
  await messageTurn();
}

// A message rather than a timer: timers of a page in the background wait up to a second.
function messageTurn(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}
