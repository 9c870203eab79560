import { describe, expect, it } from "vitest";
import { parseSseBlocks, SseBuffer, type SseEvent } from "./sse";

// A recorded run, with the line ends a server may use: CR LF, LF and lone CR, a comment, an id,
// two data lines and text outside ASCII.
const RECORDED =
  ": keep-alive\r\n\r\n" +
  'event: stage_start\r\ndata: {"stage":"patterns","message":"Prüfe Muster…"}\r\n\r\n' +
  'event: detections_batch\nid: 7\ndata: {"detections":[{"text":"Jürgen Weiß",\ndata: "start":0}]}\n\n' +
  'event: stage_progress\rdata: {"stage":"ner","message":"名前 🔍"}\r\r' +
  'data: {"plain":true}\r\n\r\n' +
  'event: complete\r\ndata: {"total_detections":1}\r\n\r\n';

const EXPECTED: SseEvent[] = [
  { event: "stage_start", data: '{"stage":"patterns","message":"Prüfe Muster…"}' },
  { event: "detections_batch", data: '{"detections":[{"text":"Jürgen Weiß",\n"start":0}]}' },
  { event: "stage_progress", data: '{"stage":"ner","message":"名前 🔍"}' },
  { event: "message", data: '{"plain":true}' },
  { event: "complete", data: '{"total_detections":1}' },
];

/** Feeds the bytes in the given pieces through a streaming decoder, as the run reads a body. */
function read(pieces: Uint8Array[]): SseEvent[] {
  const decoder = new TextDecoder();
  const buffer = new SseBuffer();
  const events = pieces.flatMap((piece) => buffer.push(decoder.decode(piece, { stream: true })));
  return [...events, ...buffer.push(decoder.decode())];
}

describe("SseBuffer", () => {
  const bytes = new TextEncoder().encode(RECORDED);

  it("gives the same events wherever the stream is split in two", () => {
    for (let cut = 0; cut <= bytes.length; cut++) {
      expect(read([bytes.subarray(0, cut), bytes.subarray(cut)]), `cut at byte ${cut}`).toEqual(EXPECTED);
    }
  });

  it("gives the same events when every byte arrives alone", () => {
    expect(read([...bytes].map((byte) => Uint8Array.of(byte)))).toEqual(EXPECTED);
  });

  it("gives an event closed by a CR at a chunk's end at once, and reads a following LF as its pair", () => {
    const buffer = new SseBuffer();
    expect(buffer.push("event: a\r\ndata: 1\r\n\r")).toEqual([{ event: "a", data: "1" }]);
    expect(buffer.push("\nevent: b\r\ndata: 2\r\n\r\n")).toEqual([{ event: "b", data: "2" }]);
    expect(buffer.push("event: c\rdata: 3\r\r")).toEqual([{ event: "c", data: "3" }]);
    expect(buffer.push("\n")).toEqual([]);
    expect(buffer.push("data: 4\n\n")).toEqual([{ event: "message", data: "4" }]);
  });

  it("holds half an event back until its blank line arrives", () => {
    const buffer = new SseBuffer();
    expect(buffer.push("data: 1\n\ndata: 2\n\nevent: x\ndata:")).toEqual([
      { event: "message", data: "1" },
      { event: "message", data: "2" },
    ]);
    expect(buffer.push(" 3\n")).toEqual([]);
    expect(buffer.push("\n")).toEqual([{ event: "x", data: "3" }]);
  });

  it("never dispatches a last event that the stream does not close", () => {
    const buffer = new SseBuffer();
    expect([...buffer.push("event: complete\ndata: {}\n"), ...buffer.push("")]).toEqual([]);
  });
});

describe("parseSseBlocks", () => {
  it.each([
    ["a block without data lines", "event: ping\nid: 3\n\n", []],
    ["a block without an event line", "data: x\n\n", [{ event: "message", data: "x" }]],
    ["white space around the name and before the data", "event:  stage_start \ndata:   {}\n\n", [{ event: "stage_start", data: "{}" }]],
    ["empty blocks", "\n\n\n\n", []],
    ["retry and comment lines", ": hi\nretry: 10\ndata: y\n\n", [{ event: "message", data: "y" }]],
  ])("reads %s", (_case, text, events) => {
    expect(parseSseBlocks(text)).toEqual(events);
  });
});
