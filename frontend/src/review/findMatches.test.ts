import { describe, expect, it } from "vitest";
import { findMatches, isFindShortcut, nextIndex, previousIndex } from "./findMatches";

const plain = { caseSensitive: false, wholeWord: false };
const spans = (text: string, query: string, options = plain) =>
  findMatches(text, query, options).map((m) => text.slice(m.start, m.end) + "@" + m.start);

describe("findMatches", () => {
  it.each([
    ["a full stop is literal", "a.b axb a.b", ".", plain, [".@1", ".@9"]],
    ["special characters are literal", "f(x) = [a+b]*2 $5 ^_^ a|b \\n", "[a+b]*2", plain, ["[a+b]*2@7"]],
    ["case-insensitive by default", "Anna anna ANNA", "anna", plain, ["Anna@0", "anna@5", "ANNA@10"]],
    ["match case", "Anna anna ANNA", "anna", { caseSensitive: true, wholeWord: false }, ["anna@5"]],
    ["a single blank finds every blank", "a b  c", " ", plain, [" @1", " @3", " @4"]],
    ["non-overlapping, left to right", "aaaa", "aa", plain, ["aa@0", "aa@2"]],
    ["offsets count UTF-16 units after an emoji", "👋 Anna", "anna", plain, ["Anna@3"]],
    ["an empty query finds nothing", "text", "", plain, []],
  ])("%s", (_, text, query, options, expected) => {
    expect(spans(text, query, options)).toEqual(expected);
  });

  it.each([
    ["between blanks", "call Anna now", true],
    ["between brackets and punctuation", "(Anna), [Anna]! «Anna»", true],
    ["at the start of a longer word", "Annabel", false],
    ["before a digit", "Anna2", false],
    ["before an underscore", "Anna_x", false],
    ["after a letter with a diacritic", "éAnna", false],
    ["at the ends of the text", "Anna", true],
  ])("whole word: %s", (_, text, found) => {
    expect(findMatches(text, "Anna", { caseSensitive: false, wholeWord: true }).length > 0).toBe(found);
  });
});

describe("stepping", () => {
  it.each([
    [0, 3, 1, 2],
    [2, 3, 0, 1],
    [0, 1, 0, 0],
    [0, 0, 0, 0],
  ])("from %i of %i: next %i, previous %i", (index, count, next, previous) => {
    expect(nextIndex(index, count)).toBe(next);
    expect(previousIndex(index, count)).toBe(previous);
  });
});

it.each([
  [{ key: "f", ctrlKey: true, metaKey: false, altKey: false }, true],
  [{ key: "F", ctrlKey: true, metaKey: false, altKey: false }, true],
  [{ key: "f", ctrlKey: false, metaKey: true, altKey: false }, true],
  [{ key: "f", ctrlKey: true, metaKey: false, altKey: true }, false],
  [{ key: "f", ctrlKey: false, metaKey: false, altKey: false }, false],
  [{ key: "g", ctrlKey: true, metaKey: false, altKey: false }, false],
])("find shortcut %j → %s", (event, expected) => {
  expect(isFindShortcut(event)).toBe(expected);
});
