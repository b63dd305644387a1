// Messages of the front end and the library reworded for people: the
// parser speaks in token names ("unexpected $end, expecting T_ID"), which
// say nothing to someone who wrote a model. Only zeltra-verify's report uses
// this; the server answers its client with the original texts.
#pragma once

#include <string>

namespace cli {

// The message with every token name of the grammar replaced by what it
// stands for in the text ("unexpected end of text, expecting a name").
std::string forPeople(const std::string& message);

}  // namespace cli
