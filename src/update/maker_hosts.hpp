#pragma once
// The built-in addresses on the maker's web host.
#include <string>

namespace quelda::update {

// https://{web host}/version.json
std::string manifest_url();
// https://{web host}/#download
std::string download_page_url();

}  // namespace quelda::update
