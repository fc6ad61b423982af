#include "server/RenderResource.h"

#include "deletion/DeleteQueue.h"

namespace E2 {

void RenderResource::Destroy()
{
    if (DeleteQueue* queue = DeleteQueue::GetPublished()) {
        queue->QueueObject(this);
        return;
    }
    FinalDestroy();
}

} // namespace E2
