// Hands the workspace's stage to the services that work on it from outside:
// the canvas keys nudge against its size, the colour picker samples it.
import type Konva from 'konva';
import { useEffect, type RefObject } from 'react';
import { useLatest } from '../../shared/useLatest';
import { setPickerStage } from '../panels/color/pickerStage';
import { setCanvasKeyStage } from '../tools/canvasCommands';

export function useStageServices(
  stageRef: RefObject<Konva.Stage | null>,
  stage: { W: number; H: number; pad: number },
  // The stage is mounted (a spread is shown).
  mounted: boolean,
) {
  const stageForKeys = useLatest(stage);
  useEffect(() => {
    setCanvasKeyStage(() => (stageRef.current ? stageForKeys.current : null));
    return () => setCanvasKeyStage(null);
  }, [stageForKeys, stageRef]);
  useEffect(() => {
    setPickerStage(stageRef.current);
    return () => setPickerStage(null);
  }, [mounted]); // eslint-disable-line react-hooks/exhaustive-deps
}
