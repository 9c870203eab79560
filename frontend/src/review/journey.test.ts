import { expect, it } from "vitest";
import { journeyStates } from "./journey";

const none = { loaded: false, detected: false, reviewed: false, anonymized: false, copied: false };

it.each([
  ["right after loading", { ...none, loaded: true }, ["done", "current", "todo", "todo", "todo"]],
  ["reviewed without completion (a re-run in flight)", { ...none, loaded: true, reviewed: true }, ["done", "done", "done", "current", "todo"]],
  ["copied, back in review after a re-run", { ...none, loaded: true, copied: true }, ["done", "done", "done", "done", "done"]],
  ["nothing", none, ["current", "todo", "todo", "todo", "todo"]],
])("%s", (_, conditions, expected) => {
  expect(journeyStates(conditions)).toEqual(expected);
});
