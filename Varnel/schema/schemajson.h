#pragma once
// The template's JSON text, the file schema.bytes of a template package and
// of a stored template folder. The text is compact, keys in a fixed order,
// numbers in the shortest form that reads back to the same double, strings
// as the records' bytes with only JSON's required escapes. Some fields and
// lists are not part of the text (see schemarecords.h: options, group sizes,
// the four unsaved matrix lists, the question list, note); reading leaves
// them as constructed.
#include "schemarecords.h"

#include <string>

// Replaces `text` with the JSON of the header and the body.
void writeSchemaJson(std::string& text, const SCHEMA& body, const SCHEMA_VERSION& header);

// Fills a freshly constructed body and header from the text. False, with
// nothing filled, when the text is not one JSON object (white space around it
// allowed, no comments or trailing commas). Missing keys read as 0, false,
// empty; a value of the wrong JSON type reads the same way.
bool parseSchemaJson(const std::string& text, SCHEMA& body, SCHEMA_VERSION& header);
