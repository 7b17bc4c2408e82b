/*
 * Turns the text of an HTML fixture into a JSON list of element boxes. layout_to_json cuts out the
 * style and body text, builds a document from them, then computes styles, lays out and applies
 * scroll offsets, in that order, before append_boxes walks the tree. A failure gives an empty
 * result and a message in the caller's error string. The fonts are loaded once and shared by later
 * calls.
 */
#include "fixture_layout.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "vantordoc/document.h"
#include "vantordoc/font_engine.h"
#include "vantordoc/layout.h"

namespace vantordoc::fixture {

namespace {

// The text between the first <tag> without attributes and its </tag>. Blocks with attributes
// (<style data-reference-only>) are for Chromium alone: it needs border styles the engine lacks.
bool section(std::string_view html, std::string_view tag, std::string_view& out) {
    std::string open(1, '<');
    open.append(tag).append(1, '>');
    std::string close("</");
    close.append(tag).append(1, '>');
    const std::size_t start = html.find(open);
    if (start == std::string_view::npos) return false;
    // For "<body>Hi</body>" the tag ends at 5 and the closing tag starts at 8, so out is the 2
    // characters from 6, "Hi". It is a view into html and lives no longer than that text.
    const std::size_t body = html.find('>', start);
    const std::size_t end = html.find(close, body);
    if (body == std::string_view::npos || end == std::string_view::npos) return false;
    out = html.substr(body + 1, end - body - 1);
    return true;
}

void append_number(std::string& out, float value) {
    char buffer[32];
    // Rounding first sends halves away from zero: 0.125 becomes 12.5, then 13, and prints as 0.13.
    std::snprintf(buffer, sizeof buffer, "%.2f", std::round(value * 100.0f) / 100.0f);
    out += buffer;
}

void append_string(std::string& out, std::string_view text) {
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        // Control characters are dropped because JSON does not allow them raw in a string. The
        // cast keeps UTF-8 bytes from 0x80 up, which a signed char would make negative.
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
    }
}

// Writes an element before its children, in document order, and leaves text nodes out. The flag is
// shared by the whole recursion, so only the very first box goes without a leading comma.
void append_boxes(const Element& element, std::string& out, bool& first) {
    if (element.is_text()) return;
    const Rect box = transformed_bounding_box(element);
    out += first ? "\n  " : ",\n  ";
    first = false;
    out += "{\"tag\": \"";
    append_string(out, element.tag());
    out += "\", \"id\": \"";
    append_string(out, element.id());
    out += "\", \"x\": ";
    append_number(out, box.x);
    out += ", \"y\": ";
    append_number(out, box.y);
    out += ", \"width\": ";
    append_number(out, box.width);
    out += ", \"height\": ";
    append_number(out, box.height);
    out += "}";
    for (std::size_t i = 0; i < element.child_count(); ++i) append_boxes(*element.child(i), out, first);
}

// An image whose natural size a fixture gives in an SVG data URL (src="data:image/svg+xml,...
// width='80' height='40'..."), as Chromium reads it; an inline <svg> gives it in attributes.
class FixtureImage final : public Element {
public:
    using Element::Element;
    // No value means no natural size: an svg lacking either attribute, or an image without a src.
    // An image whose src lacks a number gets 0 for that side instead.
    std::optional<IntrinsicSize> intrinsic_size() const override {
        IntrinsicSize size;
        if (tag() == "svg") {
            const std::string* w = attribute("width");
            const std::string* h = attribute("height");
            if (!w || !h) return std::nullopt;
            size.width = std::strtof(w->c_str(), nullptr);
            size.height = std::strtof(h->c_str(), nullptr);
            return size;
        }
        const std::string* src = attribute("src");
        if (!src) return std::nullopt;
        const auto number_after = [&](std::string_view key) {
            const std::size_t at = src->find(key);
            return at == std::string::npos ? 0.0f : std::strtof(src->c_str() + at + key.size(), nullptr);
        };
        // The key starts with a space so that "stroke-width='" does not match. For " width='80'"
        // strtof starts at the 8 and stops at the quote, giving 80.
        size.width = number_after(" width='");
        size.height = number_after(" height='");
        return size;
    }
};

// Scroll offsets a fixture asks for in data-scroll-left and data-scroll-top, set after layout.
void apply_scroll_offsets(Element& element) {
    const std::string* left = element.attribute("data-scroll-left");
    const std::string* top = element.attribute("data-scroll-top");
    // An element with just one of the attributes gets 0 for the other axis; one with neither is
    // left alone.
    if (left || top) {
        element.set_scroll_offset(left ? std::strtof(left->c_str(), nullptr) : 0.0f,
                                  top ? std::strtof(top->c_str(), nullptr) : 0.0f);
    }
    for (std::size_t i = 0; i < element.child_count(); ++i) apply_scroll_offsets(*element.child(i));
}

// Debian's variable Inter (fonts-inter-variable), as the program loads its InterVariable.ttf,
// under the family the fixtures name. DejaVu Sans (fonts-dejavu-core) is the fallback.
const FontEngine& fixture_fonts() {
    static const std::unique_ptr<FontEngine> fonts = [] {
        auto engine = std::make_unique<FontEngine>();
        std::string error;
        engine->load_face(VX_TEST_FONT_DIR "/Inter.var.ttf", "Inter", false, error);
        engine->load_face(VX_TEST_FONT_DIR "/DejaVuSans.ttf", {}, true, error);
        return engine;
    }();
    return *fonts;
}

}  // namespace

// The error string has to be empty on entry, since any text in it after the sheet is parsed counts
// as a failure.
std::string layout_to_json(std::string_view html, int viewport_width, int viewport_height, std::string& error) {
    std::string_view style;
    std::string_view body;
    if (!section(html, "style", style) || !section(html, "body", body)) {
        error = "the fixture needs a <style> block and a <body>";
        return {};
    }
    Context context("fixture", viewport_width, 1080);  // 1 dp = 1 px
    // The instancers have to be registered before set_inner_markup creates the elements, or images
    // would not be FixtureImage objects and would lack their natural size.
    for (const char* tag : {"img", "svg"}) {
        context.factory().register_instancer(
            tag, [](std::string_view t) { return std::make_unique<FixtureImage>(std::string(t)); });
    }
    Document* document = context.create_document();
    auto sheet = StyleSheet::parse(style, "fixture");
    for (const StyleDiagnostic& diagnostic : sheet->diagnostics()) {
        error.append(diagnostic.message).append(" (line ").append(std::to_string(diagnostic.line)).append(")\n");
    }
    // A single style diagnostic stops the run, so boxes are not produced from a sheet that was
    // only partly understood.
    if (!error.empty()) return {};
    document->set_style_sheet(sheet);
    document->set_inner_markup(body);
    // A lone text child from a body that contains "<" is taken as markup that could not be parsed.
    // A body of plain text has no "<" and passes.
    if (document->child_count() == 1 && document->child(0)->is_text() && body.find('<') != std::string_view::npos) {
        error = "the fixture's body is not well-formed markup";
        return {};
    }
    document->update_style();
    layout_document(*document, static_cast<float>(viewport_width), static_cast<float>(viewport_height),
                    &fixture_fonts());
    // The offsets wait for layout because they are held within the overflow that layout measures,
    // and they come before the boxes are written so that the output shows the scrolled positions.
    apply_scroll_offsets(*document);

    std::string out = "{\"viewport\": [";
    out.append(std::to_string(viewport_width)).append(", ").append(std::to_string(viewport_height));
    out.append("], \"boxes\": [");
    bool first = true;
    append_boxes(*document, out, first);
    out += "\n]}\n";
    return out;
}

}  // namespace vantordoc::fixture
