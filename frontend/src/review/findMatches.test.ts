import { describe, expect, it } from "vitest";
import { findMatches, isFindShortcut, nextIndex, previousIndex, type FindOptions, type MatchList } from "./findMatches";

const plain = { caseSensitive: false, wholeWord: false };
// Starts are found when asked for; asked from the last to the first, as a jump to the last match
// asks, each must still be its own.
const listed = (matches: MatchList) =>
  Array.from({ length: matches.length }, (_, index) => matches.length - 1 - index)
    .map((index) => matches.at(index))
    .reverse();
const matchesOf = (text: string, query: string, options: FindOptions) => listed(findMatches(text, query, options));
const spans = (text: string, query: string, options = plain) => matchesOf(text, query, options).map((m) => text.slice(m.start, m.end) + "@" + m.start);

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
    ["umlauts in either case", "Müller MÜLLER müller", "müller", plain, ["Müller@0", "MÜLLER@7", "müller@14"]],
    ["a letter outside the basic plane in either case, between others", "a𐐀b 𐐨 x𐐨", "𐐨", plain, ["𐐀@1", "𐐨@5", "𐐨@9"]],
    ["the Kelvin sign folds to k", "\u212A k K", "k", plain, ["\u212A@0", "k@2", "K@4"]],
    ["a query ending in a letter that repeats", "eee e", "ee", plain, ["ee@0"]],
  ])("%s", (_, text, query, options, expected) => {
    expect(spans(text, query, options)).toEqual(expected);
  });

  // The search reads only where each match ends; every start must still be the one a match object
  // gives, also for case folds across the basic plane, ligatures and lone surrogates.
  it("finds the matches a regular expression's own match objects give, on random texts", () => {
    const units = ["a", "A", "e", "E", "ß", "ẞ", "K", "k", "\u212A", "𐐀", "𐐨", "ü", "Ü", "s", "ſ", " ", ".", "\uD801", "\uDC28", "ǅ", "ǆ", "Ǆ", "ΐ", "ΐ", "ﬀ"];
    let seed = 7;
    const pick = (count: number) => {
      seed = (seed * 1103515245 + 12345) & 0x7fffffff;
      return seed % count;
    };
    const word = (length: number) => Array.from({ length }, () => units[pick(units.length)]).join("");
    for (let round = 0; round < 5000; round += 1) {
      const text = word(pick(12));
      const query = word(1 + pick(3));
      for (const caseSensitive of [false, true]) {
        const pattern = new RegExp(query.replace(/[.*+?^${}()|[\]\\]/g, "\\$&"), caseSensitive ? "gu" : "giu");
        const expected = [...text.matchAll(pattern)].map((match) => ({ start: match.index, end: match.index + match[0].length }));
        expect(matchesOf(text, query, { caseSensitive, wholeWord: false }), JSON.stringify({ text, query, caseSensitive })).toEqual(expected);
        const word = /[\p{L}\p{N}_]/u;
        const whole = expected.filter(({ start, end }) => !word.test(text.slice(start - 1, start) || " ") && !word.test(text[end] ?? " "));
        expect(matchesOf(text, query, { caseSensitive, wholeWord: true }), JSON.stringify({ text, query, caseSensitive, wholeWord: true })).toEqual(whole);
      }
    }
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
