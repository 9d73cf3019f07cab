// The ink boxes of the shown template's texts on its plates, measured in the
// background; none until they arrive, and a result for other plates or texts is dropped.
import { useEffect, useState } from 'react';
import type { TemplateGeometry } from '../../album/templateTypes';
import { NO_PLATE_INKS, plateTextInks, type PlateInks } from '../../render/inkBoxes';
import { useLatest } from '../../shared/useLatest';

interface Measured {
  bg?: string;
  fg?: string;
  boxes: string;
  inks: PlateInks;
}

export function usePlateInks(template: TemplateGeometry | null): PlateInks {
  const [measured, setMeasured] = useState<Measured | null>(null);
  // The shown template is a new object on many renders; its plates and text boxes say when to measure.
  const bg = template?.bg;
  const fg = template?.fg;
  const cleanBg = template?.bgHasText === false;
  const boxes = (template?.texts ?? []).map((t) => `${t.x},${t.y},${t.w},${t.h}`).join(';');
  const latest = useLatest(template);
  useEffect(() => {
    if (!latest.current) return;
    let live = true;
    void plateTextInks(latest.current).then((inks) => live && setMeasured({ bg, fg, boxes, inks }));
    return () => {
      live = false;
    };
  }, [bg, fg, cleanBg, boxes, latest]);
  return measured && measured.bg === bg && measured.fg === fg && measured.boxes === boxes
    ? measured.inks
    : NO_PLATE_INKS;
}
