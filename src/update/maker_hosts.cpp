/*
 * Builds the manifest and download-page addresses on the maker's web host, both over https.
 */
#include "update/maker_hosts.hpp"

#include <fmt/format.h>

#include "quelda/hosts.hpp"

namespace quelda::update {

std::string manifest_url() { return fmt::format("https://{}/version.json", hosts::web_host); }

std::string download_page_url() { return fmt::format("https://{}/#download", hosts::web_host); }

}  // namespace quelda::update
