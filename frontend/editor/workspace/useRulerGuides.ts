// The ruler guides of each spread, in memory only: they are never saved.
import { useCallback, useState } from 'react';
import type { RulerGuideLists } from '../rules/rulerMath';

const NO_GUIDES: RulerGuideLists = { v: [], h: [] };

export function useRulerGuides(spreadId: string | undefined) {
  const [guidesBySpread, setGuidesBySpread] = useState<Readonly<Record<string, RulerGuideLists>>>({});
  const guides = (spreadId !== undefined && guidesBySpread[spreadId]) || NO_GUIDES;
  // One callback per shown spread, so the memoised rulers are not rendered again on every change.
  const onChange = useCallback(
    (next: RulerGuideLists) => {
      if (spreadId !== undefined) setGuidesBySpread((all) => ({ ...all, [spreadId]: next }));
    },
    [spreadId],
  );
  return { guides, onChange };
}
