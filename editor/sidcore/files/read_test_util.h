// Test helpers: one JSON text through both roads, each giving "ok" or its refusal text.
#pragma once

#include <string>

#include "sidcore/files/json_text.h"
#include "sidcore/files/read_text.h"
#include "sidcore/files/read_value.h"

namespace testutil {

// A version-4 project of one instrument whose name is the song's first instrument name.
inline std::string small_project(const std::string& name, uint32_t version = 4) {
  return "{\"version\":" + std::to_string(version) +
         ",\"params\":{\"volume\":15,\"filter\":0,\"speed\":6,\"barlength\":4,"
         "\"filter_voice\":0,\"tunestart\":0,\"tunelength\":1,\"tunerestart\":0,\"constant\":0,"
         "\"origin\":5},\"instruments\":[],\"pool\":[[0,0,0,0]],\"cmds\":[[0,0,0]],"
         "\"arrangement\":[[],[],[]],\"names\":[\"" +
         name + "\"]}";
}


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
