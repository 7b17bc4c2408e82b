#pragma once

// The UI's base style sheet, as the UI layer builds it with the default theme and the primary
// font "Inter Variable", and a parser registry whose colour parser knows the theme colour names
// the sheet uses, as the UI layer installs one.

#include <string_view>

#include "vantordoc/properties.h"

namespace vantordoc::testing {

inline constexpr std::string_view kBaseStyleSheet = R"rcss(body {
  width: 100%;
  height: 100%;
  color: Text;
  font-size: 20dp;
  letter-spacing: 0dp;
  line-height: 20dp;
  font-style: normal;
  font-weight: 400;
  font-family: "Inter Variable";
}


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
})rcss";

// "Text" and "PrimaryL" of the theme; everything else as the standard colour parser reads it.
inline PropertyParserRegistry& theme_parsers() {
    static PropertyParserRegistry& registry = [] () -> PropertyParserRegistry& {
        static PropertyParserRegistry parsers;
        parsers.replace("color", [](std::string_view value, Property& out) {
            if (value == "Text") {
                out = Property::colour({0xF2, 0xF2, 0xF2, 0xFF});
                return true;
            }
            if (value == "PrimaryL") {
                out = Property::colour({0xA7, 0xBF, 0xF1, 0xFF});
                return true;
            }
            const auto colour = parse_css_colour(value);
            if (colour) out = Property::colour(*colour);
            return colour.has_value();
        });
        return parsers;
    }();
    return registry;
}

}  // namespace vantordoc::testing
