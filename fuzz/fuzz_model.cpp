// libFuzzer target: any file image goes through both model readers and the geometry pass,
// exactly as model_load does after reading the file; it is read or refused, never more.
#include <cstddef>

#include "resources/model.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    // the readers take the bytes where they are: no file, no copy, nothing to set up
    std::string why;
    auto model = model_parse(data, size, &why);
    if (model) {
        // touch what the renderers read, so that any bad pointer shows
        volatile float sum = 0;
        for (const MeshObject& o : model->objects)
            for (const auto* faces : {&o.faces, &o.transparentFaces})
                for (const Face& f : *faces)
                    for (unsigned k = 0; k < f.cornerCount; ++k) {
                        const Vertex& v = o.vertices[f.corners[k].vertex];
                        sum = sum + v.normal[0] + v.tangent[1] + f.corners[k].u + (f.material ? f.material->diffuse[0] : 0);
                    }
    }
    return 0;
}
