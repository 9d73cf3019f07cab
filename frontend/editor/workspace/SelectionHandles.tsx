// The handles of the one selected text, typo or element: the canvas
// library's transformer attached to that layer's node, with the anchors, the
// ratio rule and the smallest box its kind allows. The node itself reports
// the finished transform; the handles never write the album.
import type Konva from 'konva';
import { useEffect, useReducer, useRef } from 'react';
import { Transformer } from 'react-konva';
import { hasSeveralRuns } from '../../album/textRuns';
import { parseLayerKey } from '../../album/layerKeys';
import type { Spread } from '../../album/model';
import { isArcWarp } from '../../render/arcText';
import type { NodeRegistry } from './ContentLayers';
import { HANDLE_STYLE } from '../nodes/handleStyle';
import { acceptBox, type HandledNode, type HandleRules } from '../rules/nodeHandles';

// What the handles of a layer are, by its kind; none for frames and unknown keys.
export function handledNodeOf(spread: Spread, key: string): HandledNode | null {
  const ref = parseLayerKey(key);
  if (!ref) return null;
  if (ref.kind === 't') return { kind: 'templateText' };
  if (ref.kind === 'a') {
    const a = spread.addedTexts.find((t) => t.id === ref.id);
    if (!a) return null;
    const mode = isArcWarp(a.warp) ? 'arc' : hasSeveralRuns(a.runs) ? 'rich' : 'plain';
    return { kind: 'text', resizeWidth: true, mode };
  }
  if (ref.kind === 'y') return spread.typos.some((t) => t.id === ref.id) ? { kind: 'typo' } : null;
  if (ref.kind === 'e') {
    const e = spread.elements?.find((el) => el.id === ref.id);
    return e ? { kind: e.vector ? 'vector' : 'picture' } : null;
  }
  return null;
}

export interface HandleTarget {
  key: string;
  rules: HandleRules;
}

export function SelectionHandles({ registry, target }: { registry: NodeRegistry; target: HandleTarget | null }) {
  const ref = useRef<Konva.Transformer>(null);
  const [, nodesChanged] = useReducer((n: number) => n + 1, 0);
  useEffect(() => registry.listen(nodesChanged), [registry]);
  // Attached again after every render: the node may have been drawn anew.
  useEffect(() => {
    const tr = ref.current;
    if (!tr) return;
    const node = target ? registry.get(target.key) : undefined;
    const attached = tr.nodes();
    if (node ? attached.length !== 1 || attached[0] !== node : attached.length) tr.nodes(node ? [node] : []);
    tr.forceUpdate();
    tr.getLayer()?.batchDraw();
  });
  if (!target) return null;
  const { rules } = target;
  return (
    <Transformer
      ref={ref}
      {...HANDLE_STYLE}
      enabledAnchors={[...rules.anchors]}
      keepRatio={rules.keepRatio}
      rotateEnabled={rules.rotate}
      resizeEnabled={rules.resize}
      boundBoxFunc={(previous, next) => acceptBox(rules, previous, next)}
    />
  );
}
