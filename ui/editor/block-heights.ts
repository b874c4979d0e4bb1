import type { Node as PMNode } from '@tiptap/pm/model';

export interface TextMetrics {
  /** Width of the text column, px. */
  width: number;
  /** Height of one line of body text, px. */
  lineHeight: number;
  /** Mean width of one character, px. */
  charWidth: number;
}

/**
 * How tall each top-level block stands in one view's page, so a block that is not drawn can
 * keep its room. Measured heights are kept per node object (nodes are immutable, so an
 * unchanged block keeps its figure); a block never drawn gets an estimate from its text.
 */
export class BlockHeights {
  private readonly measured = new WeakMap<PMNode, number>();
  // Measured over estimated, over the blocks measured so far: estimates follow the real font.
  private measuredSum = 0;
  private estimatedSum = 0;

  remember(node: PMNode, height: number, metrics: TextMetrics | null): void {
    this.measured.set(node, height);
    if (metrics && height > 0) {
      this.measuredSum += height;
      this.estimatedSum += rawEstimate(node, metrics);
    }
  }

  /** Carries a block's height to the node that replaced it, until it is measured again. */
  carry(from: PMNode, to: PMNode): void {
    const height = this.measured.get(from);
    if (height !== undefined && !this.measured.has(to)) this.measured.set(to, height);
  }

  of(node: PMNode, metrics: TextMetrics): number {
    const known = this.measured.get(node);
    if (known !== undefined) return known;
    const ratio = this.estimatedSum > 0 ? Math.min(3, Math.max(0.33, this.measuredSum / this.estimatedSum)) : 1;
    return Math.round(rawEstimate(node, metrics) * ratio);
  }
}

function rawEstimate(node: PMNode, { width, lineHeight, charWidth }: TextMetrics): number {
  const perLine = Math.max(10, Math.floor(width / charWidth));
  let lines = 0;
  let pictures = 0;
  let rows = 0;
  node.descendants((child) => {
    if (child.isTextblock) {
      const text = child.textContent;
      lines += child.type.spec.code ? text.split('\n').length : Math.max(1, Math.ceil(text.length / perLine));
      return true;
    }
    if (child.type.name === 'image') pictures += 1;
    if (child.type.name === 'tableRow') rows += 1;
    return true;
  });
  if (node.isTextblock) {
    const text = node.textContent;
    lines = node.type.spec.code ? text.split('\n').length : Math.max(1, Math.ceil(text.length / perLine));
  }
  if (node.isAtom) return node.type.name === 'horizontalRule' ? lineHeight * 2 : 240;
  const scale = node.type.name === 'heading' ? 1.6 : 1;
  return Math.round(lines * lineHeight * scale + pictures * 240 + rows * lineHeight * 0.6 + lineHeight * 0.8);
}
