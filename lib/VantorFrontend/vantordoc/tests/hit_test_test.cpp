// Hit testing skips subtrees through summaries kept beside the layout boxes. Checked against the
// plain rule, which visits every element and reads its computed values, on random trees with
// transforms, clipping, scroll offsets and positioned boxes, and after each kind of change the
// summaries must follow.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "geometry.h"
#include "test_helpers.h"
#include "vantordoc/layout.h"

namespace vantordoc {
namespace {

using testing::StyledDocument;
using namespace geometry;

// The classes are meant to be combined at random on one element. The 3px border makes the padding
// box differ from the border box, the negative offset moves boxes out of their parents, and
// scale(0) gives a transform that cannot be inverted.
constexpr std::string_view kSheet = R"(
    body { display: block; }
    div { display: block; }
    .a { width: 120px; height: 40px; }
    .b { width: 60px; height: 90px; }
    .wide { width: 420px; height: 24px; }
    .row { display: flex; }
    .abs { position: absolute; left: 30px; top: 20px; }
    .rel { position: relative; left: -15px; top: 10px; }
    .clip { overflow-x: hidden; overflow-y: hidden; border: 3px #ffffff; }
    .turn { transform: rotate(30deg); }
    .half { transform: scale(0.5); }
    .move { transform: translate(25%, -10px) rotate(90deg); }
    .flat { transform: scale(0); }
    .none { display: none; }
    .ghost { pointer-events: none; }
    .hidden { visibility: hidden; }
)";

// Every class of the sheet is listed; one missing here would never be given to a random element.
const std::vector<std::string> kClasses = {"a", "b", "wide", "row", "abs", "rel", "clip", "turn",
                                           "half", "move", "flat", "none", "ghost", "hidden"};

// The rule itself: the front-most hittable element, every child visited in reverse paint order.
Element* plain_hit(Element& element, const Placement& placement, float x, float y) {
    // Returning here also gives up everything below the element, so a displayed child of an
    // undisplayed parent is not hit.
    if (element.is_text() || !is_displayed(element)) return nullptr;
    Affine inverse;
    // A transform such as scale(0) has no inverse, so no point can be mapped into the element and
    // its whole subtree is missed.
    if (!placement.transform.invert(inverse)) return nullptr;
    float lx = x, ly = y;
    // Only the copy is mapped into the element's space. The children receive the original x and y,
    // because each placement brings its own transform.
    inverse.apply(lx, ly);
    const Rect& box = placement.border_box;
    // The far edges are exclusive: a box at 0 with width 120 contains 0 but not 120, so two boxes
    // that touch never share a point.
    const auto within = [&](const Rect& r) { return lx >= r.x && ly >= r.y && lx < r.x + r.width && ly < r.y + r.height; };
    // Clipping shuts out the children but not the element: a point on its border skips them and
    // can still hit the element below.
    if (!clips_overflow(element) || within(padding_box(element, box))) {
        const std::vector<std::size_t> order = paint_order(element);
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            if (Element* found = plain_hit(*element.child(*it), child_placement(element, placement, *it), x, y)) {
                return found;
            }
        }
    }
    // Tested after the children, so pointer-events: none or visibility: hidden rules out this
    // element alone and a child with other values can still be found.
    const bool hittable =
        within(box) && element.computed(PropertyId::PointerEvents).keyword_as(PointerEvents::Auto) != PointerEvents::None &&
        element.computed(PropertyId::Visibility).keyword_as(Visibility::Visible) == Visibility::Visible;
    return hittable ? &element : nullptr;
}

// A styled document filled with random nested divs, able to compare hit_test with plain_hit over
// the whole viewport.
struct RandomTree : StyledDocument {
    RandomTree() : StyledDocument(kSheet) {}

    std::string random_classes() {
        std::string classes;
        for (const std::string& name : kClasses) {
            // Each name is taken with a chance of one in six, so an element gets two or three of
            // the fourteen on average, and sometimes none.
            if (std::uniform_int_distribution<int>(0, 5)(random) == 0) classes += name + " ";
        }
        return classes;
    }

    // Adds four levels, with up to eight children at the top and up to three below, at least one
    // each time. The list is filled depth first, so elements[0] is a child of the document and
    // elements[1] is its first child.
    void grow(Element* parent, int depth) {
        const int children = std::uniform_int_distribution<int>(1, depth == 0 ? 8 : 3)(random);
        for (int i = 0; i < children; ++i) {
            Element* child = add(parent, "div", random_classes());
            elements.push_back(child);
            if (depth < 3) grow(child, depth + 1);
        }
    }

    void scroll_randomly() {
        for (Element* element : elements) {
            element->set_scroll_offset(std::uniform_real_distribution<float>(0.0f, 40.0f)(random),
                                       std::uniform_real_distribution<float>(0.0f, 40.0f)(random));
        }
    }

    // Every probe on a grid whose lines fall on box edges, compared with the plain rule.
    void expect_same_hits(const std::string& when) {
        const Placement root = placement_of(*document);
        int differences = 0;
        // The grid starts outside the layout and ends past its 640 pixels: 144 by 144 points,
        // 20736 in all.
        for (float y = -20.0f; y < 700.0f; y += 5.0f) {
            for (float x = -20.0f; x < 700.0f; x += 5.0f) {
                // Two misses compare equal as null. Differences are counted so that a broken
                // summary gives one failure and not thousands.
                if (hit_test(*document, x, y) != plain_hit(*document, root, x, y)) ++differences;
            }
        }
        EXPECT_EQ(differences, 0) << when;
    }

    // A fixed seed makes every run build the same tree.
    std::mt19937 random{92};
    std::vector<Element*> elements;
};

TEST(HitTestSummaries, skip_nothing_the_plain_rule_would_hit) {
    for (int tree = 0; tree < 12; ++tree) {
        RandomTree doc;
        // Seeding with the tree's number lets a reported tree be rebuilt without the ones before
        // it.
        doc.random.seed(static_cast<unsigned>(tree));
        doc.grow(doc.document, 0);
        doc.document->update_style();
        layout_document(*doc.document, 640, 640);
        doc.expect_same_hits("laid out, tree " + std::to_string(tree));
        // No layout or restyle follows, so the summaries have to take in new scroll offsets by
        // themselves.
        doc.scroll_randomly();
        doc.expect_same_hits("scrolled, tree " + std::to_string(tree));
    }
}

TEST(HitTestSummaries, follow_every_change_hit_testing_reads) {
    RandomTree doc;
    doc.grow(doc.document, 0);
    doc.document->update_style();
    layout_document(*doc.document, 640, 640);
    doc.expect_same_hits("first layout");

    struct Change {
        const char* name;
        // A plain function pointer, so the lambdas cannot capture and get the tree as their
        // argument.
        void (*apply)(RandomTree&);
    };
    // The changes add up, each starting from what the one before left. The removal has to stay
    // last: the list still holds pointers to the removed subtree, which the other changes would
    // follow.
    for (const Change& change : std::initializer_list<Change>{
             // Restyled but not laid out again: the boxes stay, display, position, clipping and transforms move.
             {"classes restyled",
              [](RandomTree& d) {
                  for (std::size_t i = 0; i < d.elements.size(); i += 3) {
                      d.elements[i]->set_class_names(d.random_classes());
                  }
                  d.document->update_style();
              }},
             {"transforms restyled",
              [](RandomTree& d) {
                  for (std::size_t i = 0; i < d.elements.size(); i += 2) {
                      d.elements[i]->set_class("turn", !d.elements[i]->has_class("turn"));
                  }
                  d.document->update_style();
              }},
             {"laid out again", [](RandomTree& d) { layout_document(*d.document, 640, 640); }},
             {"narrower viewport", [](RandomTree& d) { layout_document(*d.document, 300, 640); }},
             {"scrolled", [](RandomTree& d) { d.scroll_randomly(); }},
             {"child added",
              [](RandomTree& d) {
                  // The new element is not put in the list. Its parent lies under elements[0], so
                  // the removal below takes both away.
                  d.add(d.elements[1], "div", "wide abs");
                  d.document->update_style();
                  layout_document(*d.document, 300, 640);
              }},
             {"child removed, not laid out", [](RandomTree& d) { d.document->remove_child(d.elements[0]); }},
         }) {
        change.apply(doc);
        doc.expect_same_hits(change.name);
    }
}

}  // namespace
}  // namespace vantordoc
