// Test helpers: one JSON text through both roads, each giving "ok" or its refusal text.
#pragma once

#include <string>

#include "sidcore/files/json_text.h"
#include "sidcore/files/read_text.h"
#include "sidcore/files/read_value.h"

namespace testutil {

template <class T>
std::string via_text(const std::string& text) {
  auto r = json::from_text<T>(text);
  return r ? std::string("ok") : r.error().text();
}

template <class T>
std::string via_value(const std::string& text) {
  auto v = json::parse_json_value(text);
  if (!v) return "parse: " + v.error().text();
  auto r = json::from_value<T>(std::move(*v));
  return r ? std::string("ok") : r.error();
}

template <class T>
std::string via_content(const std::string& text) {
  auto v = json::parse_json_value(text);
  if (!v) return "parse: " + v.error().text();
  auto r = json::from_content<T>(std::move(*v));
  return r ? std::string("ok") : r.error();
}

// Both roads must agree on the record they read.
template <class T>
T both(const std::string& text) {
  auto a = json::from_text<T>(text);
  auto v = json::parse_json_value(text);
  auto b = json::from_value<T>(std::move(*v));
  if (!a || !b || !(*a == *b)) return T{};
  return *a;
}

}  // namespace testutil
