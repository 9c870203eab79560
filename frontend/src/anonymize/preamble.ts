// Told to the language model before the anonymized text, so that its answer keeps the
// placeholders and can be restored afterwards. Always English: models follow it best, and the
// answer's language is set by the text itself.
export const LLM_PREAMBLE =
  "IMPORTANT: The following text contains anonymized placeholders (e.g. [PERSON_1], [EMAIL_1], [ADDRESS_1]). " +
  "You MUST preserve these placeholders exactly as written in your response. " +
  "Do not attempt to guess or replace them with real data." +
  "\n\n---\n\n";

export function textForLlm(anonymizedText: string): string {
  return LLM_PREAMBLE + anonymizedText;
}
