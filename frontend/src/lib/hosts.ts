// The maker's hosts and addresses, from the same file the shell builds in.
import hosts from "../../../config/hosts.json";

export const WEB_HOST: string = hosts.web_host;
export const WWW_HOST: string = hosts.www_host;
export const DOWNLOAD_HOST: string = hosts.download_host;

export const DOWNLOAD_PAGE_URL = `https://${WEB_HOST}/#download`;
export const SUPPORT_MAIL_URL = `mailto:${hosts.support_email}`;

const MAKER_HOSTS = new Set([WEB_HOST, WWW_HOST, DOWNLOAD_HOST]);

/** A download link is followed only to the maker's own hosts over https; anything else becomes the download page. */
export function safeDownloadUrl(url: unknown): string {
  if (typeof url !== "string") return DOWNLOAD_PAGE_URL;
  try {
    const parsed = new URL(url);
    return parsed.protocol === "https:" && MAKER_HOSTS.has(parsed.hostname) ? url : DOWNLOAD_PAGE_URL;
  } catch {
    return DOWNLOAD_PAGE_URL;
  }
}
