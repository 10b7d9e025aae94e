/*
 * Gives a new settings record its root scene, named "asdf".
 */
#include "timeline/docsettings.h"

DocSettings::DocSettings() : scene(std::make_unique<kepScene>()) {
    scene->name = "asdf";
}

DocSettings::~DocSettings() noexcept = default;
