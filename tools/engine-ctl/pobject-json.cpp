#include "tools/engine-ctl/pobject-json.h"

#include <memory>
#include <sstream>

#include <json/reader.h>
#include <json/writer.h>

#include "lib/utility.h"

namespace {

Json::Value Unsigned(uint64_t v) { return Json::Value(static_cast<Json::UInt64>(v)); }

// {"<kind>": inner}: the form of the values JSON has no type for.
Json::Value Wrapped(const char* kind, const Json::Value& inner) {
  Json::Value wrapped(Json::objectValue);
  wrapped[kind] = inner;
  return wrapped;
}

Json::Value Region(const ustring& path, uint64_t offset, uint64_t length) {
  Json::Value region(Json::objectValue);
  region["path"] = path.str();
  region["offset"] = Unsigned(offset);
  region["length"] = Unsigned(length);
  return region;
}

int Convert(const Json::Value& json, PObject* out, std::string* error) {
  switch (json.type()) {
    case Json::nullValue:
      out->clear();
      return 0;
    case Json::intValue:
      *out = static_cast<uint64_t>(json.asInt64());
      return 0;
    case Json::uintValue:
      *out = static_cast<uint64_t>(json.asUInt64());
      return 0;
    case Json::booleanValue:
      *out = json.asBool();
      return 0;
    case Json::stringValue:
      *out = ustring(json.asString());
      return 0;
    case Json::realValue:
      *error = "the number " + json.asString() + " is not an integer from -2^63 to 2^64-1";
      return -1;
    case Json::arrayValue: {
      PObject::array_type array;
      array.resize(json.size());
      for (Json::ArrayIndex i = 0; i < json.size(); ++i) {
        if (Convert(json[i], &array[i], error) != 0) return -1;
      }
      *out = array;
      return 0;
    }
    case Json::objectValue: {
      PObject::map_type map;
      for (const std::string& key : json.getMemberNames()) {
        if (Convert(json[key], &map[ustring(key)], error) != 0) return -1;
      }
      *out = map;
      return 0;
    }
  }
  *error = "unknown JSON value";
  return -1;
}

}  // namespace

Json::Value PObjectToJson(const PObject& value) {
  if (value.isMap()) {
    Json::Value object(Json::objectValue);
    for (const auto& [key, member] : value.asMap()) object[key.str()] = PObjectToJson(member);
    return object;
  }
  if (value.isArray()) {
    Json::Value array(Json::arrayValue);
    for (const PObject& element : value.asArray()) array.append(PObjectToJson(element));
    return array;
  }
  if (value.isInteger()) return Unsigned(value.asUInt64());
  if (value.isString()) return Json::Value(value.asStringRef().str());
  if (value.isBinary()) {
    const PObject::binary_type& b = value.asBinary();
    return Wrapped("binary", Region(b.path, b.offset, b.length));
  }
  if (value.isBinaryEx()) {
    const PObject::binary_ex_type& b = value.asBinaryEx();
    Json::Value region = Region(b.path, b.offset, b.length);
    region["hash_algorithm"] = b.hash_algorithm.str();
    region["send_hash"] = b.send_hash.str();
    region["recv_hash"] = b.recv_hash.str();
    return Wrapped("binary", region);
  }
  if (value.isBuffer()) {
    const PObject::buffer_type& b = value.asBuffer();
    const std::unique_ptr<char[]> text =
        SzBase64EncOneLine(reinterpret_cast<const unsigned char*>(b.data), b.data_length);
    return Wrapped("buffer", Json::Value(text ? std::string(text.get()) : std::string()));
  }
  return Json::Value(Json::nullValue);
}

std::string JsonLine(const Json::Value& json) {
  // One writer per thread, made once: the stand-in logs a line for every
  // request and engine-ctl prints one for every message, and making the
  // builder's settings costs more than writing a short line.
  thread_local const std::unique_ptr<Json::StreamWriter> writer = [] {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter());
  }();
  std::ostringstream out;
  (void)writer->write(json, &out);
  return out.str();
}

std::string PObjectToJsonLine(const PObject& value) { return JsonLine(PObjectToJson(value)); }

int JsonToPObject(const Json::Value& json, PObject* out, std::string* error) {
  PObject converted;
  if (Convert(json, &converted, error) != 0) {
    out->clear();
    return -1;
  }
  out->swap(converted);
  return 0;
}

int ParseJsonToPObject(const std::string& text, PObject* out, std::string* error) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  builder["failIfExtra"] = true;
  builder["rejectDupKeys"] = true;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value json;
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &json, &errors)) {
    out->clear();
    *error = errors.empty() ? std::string("not JSON") : errors;
    return -1;
  }
  return JsonToPObject(json, out, error);
}
