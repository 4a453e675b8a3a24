#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/core/records.h"

namespace kivo {

// A large reply read one record at a time: each record is handed over as soon as
// the parser has finished it and is then left out of the parse tree, so a reply of
// 20,000 records never exists as one tree (which takes three times the text's
// size). Both accept exactly the texts parseBoundedJson accepts, with its bounds
// counted over the whole text, and throw JsonShapeError for the others, for a text
// that is not of the shape asked for, and with whatever the callbacks throw.
using RecordHandler = std::function<void(Json record)>;

// The elements of the array that is the whole text, in order.
void forEachRecord(std::string_view text, const RecordHandler& onRecord, JsonBounds bounds = {});

// The object that is the whole text, whose members must be arrays: for each member
// in the order of the text, `onGroup` with its key, then `onRecord` with each
// element of its array. A key given twice comes twice; a parse tree would keep its
// first place and its last array.
void forEachGroupedRecord(std::string_view text,
                          const std::function<void(std::string key)>& onGroup,
                          const RecordHandler& onRecord, JsonBounds bounds = {});

}  // namespace kivo
