// Numbers as the interface language writes them: "1.5 GB" and "in 0.1 s" in English, "1,5 GB" and
// "in 0,1 s" in German. The runtime's own locale plays no part; the person chose a language.

/** A number with a fixed count of decimals in the given language. */
export function formatDecimal(value: number, language: string, fractionDigits = 1): string {
  return new Intl.NumberFormat(language, { minimumFractionDigits: fractionDigits, maximumFractionDigits: fractionDigits }).format(value);
}

/** A number as it comes, grouped and with its decimals, in the given language. */
export function formatNumber(value: number, language: string): string {
  return new Intl.NumberFormat(language).format(value);
}
