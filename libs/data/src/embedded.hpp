#pragma once
// The four documents as the build placed them in the program image.

#include <string_view>

namespace tq::data::embedded {

std::string_view ids_json() noexcept;
std::string_view catalog_json() noexcept;
std::string_view zone_deaths_json() noexcept;
std::string_view consumables_json() noexcept;

}  // namespace tq::data::embedded
