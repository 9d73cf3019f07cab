// The workspace draws library layouts as the scan registered them, without plates or
// images; when the shown one lacks some, it is completed and the workspace draws again.
import { useEffect, useState } from 'react';
import { getTemplate } from '../../album/catalog';
import { startLibraryCompletion } from '../../library/layoutCompletion';
import { useLibrary } from '../../library/libraryStore';

/** Completes the library template with this id when it lacks assets; answers a count that grows when one was. */
export function useLibraryTemplateCompletion(templateId: string | null | undefined): number {
  const [completed, setCompleted] = useState(0);
  const layouts = useLibrary((s) => s.layouts);
  const template = templateId ? getTemplate(templateId) : undefined;
  useEffect(() => {
    const running = startLibraryCompletion(template, layouts);
    if (!running) return;
    let shown = true;
    void running.then(() => {
      if (shown) setCompleted((n) => n + 1);
    });
    return () => {
      shown = false;
    };
  }, [template, layouts]);
  return completed;
}
