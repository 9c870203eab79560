// A failure told in the person's language, for every screen whose request the backend refused or
// left unanswered.
import i18n from "@/i18n";
import { ApiError } from "./client";
import { UnexpectedAnswerError } from "./shapes";

/**
 * What failed, in the person's language: a backend error code the tables know, else the sentence
 * under `fallbackKey` that names the action. The backend's `detail` is its own English, and a
 * request that got no answer names an address and an exception: neither helps a person reading
 * another language, so they go to the console.
 */
export function failureText(error: unknown, fallbackKey: string): string {
  if (error instanceof ApiError && error.code && i18n.exists(`apiErrors.${error.code}`)) {
    return i18n.t(`apiErrors.${error.code}`);
  }
  if (error instanceof UnexpectedAnswerError) return i18n.t("apiErrors.unexpectedAnswer");
  console.error(`[${fallbackKey}]`, error);
  return i18n.t(fallbackKey);
}
