/*
 * Gives the abstract base for self-made images its defaulted constructor and destructor.
 */
#include "engine/scene/texture/ImageSource.h"

namespace Fm3
{

ImageSource::ImageSource() = default;

ImageSource::~ImageSource() = default;

} // namespace Fm3
