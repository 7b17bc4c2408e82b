#pragma once

// The frame every page of the configuration modal shares: a full-size column with an optional
// header bar, a body of a left and a right column, and an optional footer bar. The bars start
// hidden; a page shows them when it has something to put in their left and right parts. The
// modals use the bar on its own as their header.

#include <cstdint>

#include "vantorui/basic_elements.h"

namespace vantorui {

class ConfigHeaderFooter : public Element {
public:
    // A header has its border line at the bottom; a footer at the top, with rounded lower corners.
    ConfigHeaderFooter(ResourceId resource_id, Element* parent, bool header);
    ~ConfigHeaderFooter() override;
    std::string_view get_type_name() const override { return "ConfigHeaderFooter"; }

    Container* get_left() const { return left; }
    Container* get_right() const { return right; }

private:
    Container* left = nullptr;
    Container* right = nullptr;
};

class ConfigBody : public Element {
public:
    ConfigBody(ResourceId resource_id, Element* parent);
    ~ConfigBody() override;
    std::string_view get_type_name() const override { return "ConfigBody"; }

    Element* get_left() const { return left; }
    Element* get_right() const { return right; }

private:
    Element* left = nullptr;
    Element* right = nullptr;
};

class ConfigPage : public Element {
public:
    ConfigPage(ResourceId resource_id, Element* parent, std::uint32_t events_enabled);
    ~ConfigPage() override;
    std::string_view get_type_name() const override { return "ConfigPage"; }

    ConfigHeaderFooter* show_header();
    void hide_header();
    // The footer takes over the page's rounded lower corners while it is shown.
    ConfigHeaderFooter* show_footer();
    void hide_footer();

    ConfigHeaderFooter* get_header() const { return header; }
    ConfigBody* get_body() const { return body; }
    ConfigHeaderFooter* get_footer() const { return footer; }

private:
    void round_bottom_corners(float radius);

    ConfigHeaderFooter* header = nullptr;
    ConfigBody* body = nullptr;
    ConfigHeaderFooter* footer = nullptr;
};

}  // namespace vantorui
