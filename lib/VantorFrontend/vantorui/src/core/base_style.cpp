/*
 * Puts together the style text as one string: a body rule filled in from the typography preset and
 * the font family, followed by a constant block that is the same for each call. Nothing is parsed
 * or checked here, so a mistake in the text shows only when the document engine reads it.
 */
#include "base_style.h"

#include <string>

namespace vantorui {

namespace {

// After the body rule; it starts with a line feed, so two empty lines part it from the body rule.
constexpr std::string_view fixed_rules = R"(
*, *:before, *:after {
  box-sizing: border-box;
}

div, p, h1 { display: block; }
em { font-style: italic; }
strong { font-weight: bold; }
select { text-align: left; }

p {
  text-align: left;
}

input.text,
input.password,
select,
textarea {
  height: auto;
}

input.radio {
  flex: 0;
  width: 0dp;
  nav-up: auto;
  nav-right: auto;
  nav-down: auto;
  nav-left: auto;
  tab-index: auto;
  focus: auto;
}

input.checkbox {
  width: 20dp;
  height: 20dp;
  nav-up: auto;
  nav-right: auto;
  nav-down: auto;
  nav-left: auto;
  tab-index: auto;
  focus: auto;
}

scrollbarvertical, scrollbarhorizontal {
  margin: 0;
  border: 0;
}
scrollbarvertical slidertrack, scrollbarhorizontal slidertrack {
  background: PrimaryL;
  opacity: 0.05;
}
scrollbarvertical sliderbar, scrollbarhorizontal sliderbar {
  border-radius: 5dp;
  background: PrimaryL;
  opacity: 0.1;
}
scrollbarvertical sliderbar:hover:not(:active), scrollbarhorizontal sliderbar:hover:not(:active) {
  opacity: 0.2;
}
scrollbarvertical sliderbar:active, scrollbarhorizontal sliderbar:active {
  opacity: 0.3;
}
scrollbarvertical sliderarrowdec, scrollbarvertical sliderarrowinc, scrollbarhorizontal sliderarrowdec, scrollbarhorizontal sliderarrowinc {
  width: 0;
  height: 0;
}

scrollbarvertical {
  width: 12dp;
}
scrollbarvertical slidertrack {
  width: 12dp;
}
scrollbarvertical sliderbar {
  width: 12dp;
}

scrollbarhorizontal {
  height: 12dp;
}
scrollbarhorizontal slidertrack {
  height: 12dp;
}
scrollbarhorizontal sliderbar {
  height: 12dp;
})";

// The cast drops the fraction toward zero and does not round: 27.9 becomes "27dp" and 0.56 becomes
// "0dp". The value must be finite and fit a long long.
std::string whole_dp(float value) { return std::to_string(static_cast<long long>(value)) + "dp"; }

}  // namespace

// The font family is placed between double quotes exactly as given, so it must not contain a
// double quote itself, which would end the value early.
std::string build_base_rcss(const theme::TypographyPreset& body, std::string_view font_family) {
    std::string text = "body {\n  width: 100%;\n  height: 100%;\n  color: Text;\n  font-size: ";
    text += whole_dp(body.font_size);
    text += ";\n  letter-spacing: ";
    text += whole_dp(body.letter_spacing);
    text += ";\n  line-height: ";
    text += whole_dp(body.line_height);
    text += ";\n  font-style: ";
    // Any value other than 0 counts as italic.
    text += body.font_style != 0 ? "italic" : "normal";
    text += ";\n  font-weight: ";
    text += std::to_string(body.font_weight);
    text += ";\n  font-family: \"";
    text += font_family;
    text += "\";\n}\n\n";
    text += fixed_rules;
    return text;
}

}  // namespace vantorui
