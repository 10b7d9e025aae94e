#pragma once
// In-process XML check of exported SVG text (TinyXML): the text parses and its root is <svg>.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <tinyxml2.h>

namespace svgtest {

inline ::testing::AssertionResult ParsesAsSvg(const std::string& text) {
    tinyxml2::XMLDocument xml;
    const tinyxml2::XMLError error = xml.Parse(text.data(), text.size());
    if (error != tinyxml2::XML_SUCCESS)
        return ::testing::AssertionFailure() << "XML error " << xml.ErrorStr() << " in:\n" << text.substr(0, 2000);
    if (xml.RootElement() == nullptr || std::string_view(xml.RootElement()->Name()) != "svg")
        return ::testing::AssertionFailure() << "the root element is not svg";
    return ::testing::AssertionSuccess();
}

}  // namespace svgtest
